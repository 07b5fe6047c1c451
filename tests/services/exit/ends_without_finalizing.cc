// A program that makes the services object and returns from main without finalizing it, as a
// small tool may: it must end cleanly. The services tests run it.
#include "controls/r_base_lender.h"
#include "services/r_base.h"

#include <memory>

int main() {
  lendToServices();
  os = std::make_unique<Tos>();
  return 0;
}
