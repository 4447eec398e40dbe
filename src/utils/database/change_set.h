// Change sets: the form in which a row is inserted or updated.
//
// A change set belongs to one table model and holds one entry per model
// column, each not set, unchanged (the value the row holds now) or set (a
// new value). An insert writes every column that is set or unchanged; an
// update writes only the set columns of the row whose key equals the key
// column's value. Marking a column that the model does not have records the
// mistake, and every later write with the set fails naming the column, so a
// typo never reaches SQL text. Plain data; copying clones states and values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "utils/database/model.h"
#include "utils/database/value.h"

namespace vemora::db {

enum class ColumnState { not_set, unchanged, set };

struct ColumnChange {
  ColumnState state = ColumnState::not_set;
  Value value;
};

class ChangeSet {
 public:
  explicit ChangeSet(const TableModel& model);

  const TableModel& model() const { return *model_; }

  ChangeSet& set(std::string_view column, Value value);
  ChangeSet& set(std::string_view column, std::int64_t value) { return set(column, Value{value}); }
  ChangeSet& set(std::string_view column, int value) { return set(column, Value{std::int64_t{value}}); }
  ChangeSet& set(std::string_view column, std::string value) { return set(column, Value{std::move(value)}); }
  ChangeSet& set(std::string_view column, const char* value) { return set(column, Value{std::string(value)}); }
  // Marks the column unchanged with the value the row holds.
  ChangeSet& unchanged(std::string_view column, Value value);
  ChangeSet& clear(std::string_view column);

  const ColumnChange& at(std::size_t index) const { return changes_[index]; }
  // The entry of a model column; nothing for a name outside the model.
  std::optional<ColumnChange> get(std::string_view column) const;
  // Hands the value over and leaves the column not set.
  std::optional<Value> take(std::string_view column);

  // The key column's value when it is set or unchanged.
  std::optional<Value> key_value() const;
  // The first unknown column named on this set, as an error.
  Status valid() const;

 private:
  ChangeSet& mark(std::string_view column, ColumnState state, Value value);
  const TableModel* model_;
  std::vector<ColumnChange> changes_;
  std::string unknown_column_;
};

}  // namespace vemora::db
