/*
 * Keeps node names as raw bytes in append-only blocks and hands out references that pack offset
 * and length into one integer, so a node holds no pointer. The view method undoes that packing.
 * Room for node arrays comes from the heap or from mapped pages, depending only on the byte count.
 */
#include "engines/scan/tree.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/memory.h"

namespace scanner {

namespace {
constexpr int kNameLengthBits = 16;
constexpr std::uint64_t kNameLengthMask = (std::uint64_t{1} << kNameLengthBits) - 1;
}  // namespace

NameRef NamePool::add(std::string_view name) {
  if (name.size() > kMaxNameBytes) name = name.substr(0, kMaxNameBytes);
  // A name never spans two blocks, since a view needs contiguous bytes; the tail of a block too
  // short for it stays unused.
  if (kBlockBytes - used_in_last_ < name.size()) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
    // One call makes the block's pages, instead of a fault per page as the names fill it.
    platform::populate_for_write(blocks_.back().get(), kBlockBytes);
    used_in_last_ = 0;
  }
  // An empty name in a pool without blocks wraps around to offset 0, and length 0 keeps view from
  // touching a block.
  const std::uint64_t offset = (blocks_.size() - 1) * kBlockBytes + used_in_last_;
  if (!name.empty()) std::memcpy(blocks_.back().get() + used_in_last_, name.data(), name.size());
  used_in_last_ += name.size();
  return NameRef{(offset << kNameLengthBits) | name.size()};
}

std::string_view NamePool::view(NameRef ref) const {
  const std::size_t length = ref.packed & kNameLengthMask;
  if (length == 0) return {};
  const std::uint64_t offset = ref.packed >> kNameLengthBits;
  return {blocks_[offset / kBlockBytes].get() + offset % kBlockBytes, length};
}

void* allocate_node_room(std::size_t bytes) {
  if (bytes < kNodePagesFrom) return ::operator new(bytes);
  void* room = platform::map_pages(bytes);
  if (room == nullptr) throw std::bad_alloc();
  return room;
}

void free_node_room(void* room, std::size_t bytes) noexcept {
  // The size must equal the one allocated, because it alone picks the matching release.
  if (bytes < kNodePagesFrom) {
    ::operator delete(room);
  } else {
    platform::unmap_pages(room, bytes);
  }
}

std::string_view scan_status_text(ScanStatus status) {
  switch (status) {
    case ScanStatus::completed: return "completed";
    case ScanStatus::cancelled: return "cancelled";
    case ScanStatus::timed_out: return "timed_out";
    case ScanStatus::limit_reached: return "limit_reached";
  }
  return "completed";
}

}  // namespace scanner
