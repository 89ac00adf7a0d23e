// The process list's own work without its pause between two readings: one
// read of the process table, the rows with their shares, the sort, the cut
// to 150 and the JSON text, written to standard output. With --count it
// prints only how many processes the table read, for the totals check.
#include <cmath>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "engines/procs/processes.h"
#include "platform/processes.h"
#include "platform/system_info.h"

int main(int argc, char** argv) {
  auto table = platform::read_process_table();
  if (argc > 1 && std::strcmp(argv[1], "--count") == 0) {
    std::printf("%zu\n", table.rows.size());
    return 0;
  }
  const auto rows = procs::rows_between(table, table, procs::own_program(), platform::online_cpu_count());
  nlohmann::json out = nlohmann::json::array();
  for (const auto& row : rows)
    out.push_back({{"cpu", std::isfinite(row.cpu) ? nlohmann::json(row.cpu) : nlohmann::json(nullptr)},
                   {"memory", row.memory},
                   {"name", row.name},
                   {"pid", row.pid},
                   {"protected", row.is_protected},
                   {"self", row.self}});
  const std::string text = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
