#pragma once
// Values bound to the "?" parameters of a statement, and a condition that carries its own.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// A value bound to a "?" parameter: a whole number, a real number or a text.
using TsqlValue = std::variant<int64_t, double, std::string>;

// A condition without the word WHERE and the values of its "?" parameters, in order. A plain
// text is a condition with no parameters; any value that comes from outside the program goes
// into values, never into the text: { "`name` = ? AND `kind` = ?", {name, kind} }.
struct Twhere {
  std::string text;
  std::vector<TsqlValue> values;
  Twhere() = default;
  Twhere(std::string condition) : text(std::move(condition)) {}
  Twhere(const char* condition) : text(condition) {}
  Twhere(std::string condition, std::vector<TsqlValue> parameters)
      : text(std::move(condition)), values(std::move(parameters)) {}
  bool empty() const { return text.empty(); }
};
