#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// The positions of a table's rows by their integer key, looked up once per
// scanned row. Keys are normally small and dense (SQLite's row ids), so a
// plain list answers; sparse or negative keys fall back to a hashed table.
class IdPositions {
 public:
  IdPositions() = default;
  // Each key with its position; a key given twice keeps its last position.
  explicit IdPositions(const std::vector<std::pair<int64_t, size_t>> &positions);

  std::optional<size_t> find(int64_t id) const {
    if (dense_) {
      if (id < 0 || static_cast<uint64_t>(id) >= byID_.size() || byID_[static_cast<size_t>(id)] == none) {
        return std::nullopt;
      }
      return byID_[static_cast<size_t>(id)];
    }
    const auto found = sparse_.find(id);
    return found == sparse_.end() ? std::nullopt : std::optional<size_t>(found->second);
  }

 private:
  static constexpr size_t none = static_cast<size_t>(-1);
  bool dense_ = true;
  std::vector<size_t> byID_;
  std::unordered_map<int64_t, size_t> sparse_;
};
