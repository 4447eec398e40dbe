/*
 * Records per-column changes for one table row, in a vector that runs parallel to the model's
 * columns. The setters go through `mark`, which turns a name into an index. An unknown name is
 * remembered instead of stored, and surfaces later through `valid`.
 */
#include "utils/database/change_set.h"

namespace vemora::db {

ChangeSet::ChangeSet(const TableModel& model) : model_(&model), changes_(model.columns.size()) {}

// Marking a column again replaces both its state and its value. Only the first unknown name is
// kept, so the error points at the earliest mistake, and chained calls go on.
ChangeSet& ChangeSet::mark(std::string_view column, ColumnState state, Value value) {
  const int i = model_->index_of(column);
  if (i < 0) {
    if (unknown_column_.empty()) unknown_column_ = column;
    return *this;
  }
  changes_[static_cast<std::size_t>(i)] = ColumnChange{state, std::move(value)};
  return *this;
}

ChangeSet& ChangeSet::set(std::string_view column, Value value) {
  return mark(column, ColumnState::set, std::move(value));
}

ChangeSet& ChangeSet::unchanged(std::string_view column, Value value) {
  return mark(column, ColumnState::unchanged, std::move(value));
}

ChangeSet& ChangeSet::clear(std::string_view column) { return mark(column, ColumnState::not_set, Value{}); }

std::optional<ColumnChange> ChangeSet::get(std::string_view column) const {
  const int i = model_->index_of(column);
  if (i < 0) return std::nullopt;
  return changes_[static_cast<std::size_t>(i)];
}

// A second take of the same column yields nothing, because the first resets its state and swaps an
// empty value in.
std::optional<Value> ChangeSet::take(std::string_view column) {
  const int i = model_->index_of(column);
  if (i < 0) return std::nullopt;
  ColumnChange& change = changes_[static_cast<std::size_t>(i)];
  if (change.state == ColumnState::not_set) return std::nullopt;
  change.state = ColumnState::not_set;
  return std::exchange(change.value, Value{});
}

// The index is used unchecked, so the model's key name must be one of its columns.
std::optional<Value> ChangeSet::key_value() const {
  const int i = model_->index_of(model_->key_name());
  const ColumnChange& change = changes_[static_cast<std::size_t>(i)];
  if (change.state == ColumnState::not_set) return std::nullopt;
  return change.value;
}

Status ChangeSet::valid() const {
  if (!unknown_column_.empty()) {
    return make_error("no column `" + unknown_column_ + "` in table `" + std::string(model_->name) + "`");
  }
  return {};
}

}  // namespace vemora::db
