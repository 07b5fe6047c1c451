// Two copies of the program sharing files, each stood in for by an object of the same kind:
// they close (are freed) in the order a test case asks.
#pragma once
#include <memory>

template <class T>
void closeInOrder(bool firstClosesFirst, std::unique_ptr<T>& first, std::unique_ptr<T>& second) {
  if (firstClosesFirst) {
    first.reset();
    second.reset();
  } else {
    second.reset();
    first.reset();
  }
}
