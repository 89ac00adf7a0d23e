/*
 * Picks at most one value from the command line and builds the JavaScript that carries it into the
 * page. Values enter the scripts only through core::js_string_literal, so quotes or backslashes in
 * a path cannot end the literal early.
 */
#include "app/handover.h"

#include "core/script_text.h"

namespace handover {

namespace {
constexpr std::string_view kSmartScan = "--smart-scan";
}

bool has_smart_scan(std::span<const std::string> args) {
  for (const auto& arg : args)
    if (arg == kSmartScan) return true;
  return false;
}

std::optional<HandOver> choose_handover(std::span<const std::string> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != kSmartScan) continue;
    if (i + 1 < args.size()) return HandOver{HandOver::Kind::drive, args[i + 1]};
    // Stops here rather than falling through to the path search: "prog /data --smart-scan" hands
    // over nothing, although /data would count as a path without the switch.
    return std::nullopt;
  }
  for (std::size_t i = 1; i < args.size(); ++i)
    if (!args[i].starts_with('-')) return HandOver{HandOver::Kind::path, args[i]};
  return std::nullopt;
}

std::string handover_script(const HandOver& h) {
  std::string fn = h.kind == HandOver::Kind::path ? "__scanPathArg" : "__smartAutoScan";
  // n counts the retries left: one immediate try, then up to 300 more at 100 ms.
  return "(function(v,n){function t(){if(window." + fn + "){window." + fn +
         "(v);}else if(n-->0){setTimeout(t,100);}}t();})(" + core::js_string_literal(h.value) + ",300);";
}

std::string launch_script(const HandOver& h) {
  // The document element may not exist yet at document start: then the class
  // goes on as soon as it does.
  return "window.__VANTOREL_LAUNCH__={path:" + core::js_string_literal(h.value) +
         "};(function(){var d=document;function m(){if(!d.documentElement)return false;"
         "d.documentElement.classList.add('launch-scan');return true;}"
         "if(!m()){var o=new MutationObserver(function(){if(m())o.disconnect();});"
         "o.observe(d,{childList:true});}})();";
}

}  // namespace handover
