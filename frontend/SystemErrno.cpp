/*
 * Gets the errno value from the error's portable default condition.
 */
#include "SystemErrno.h"

namespace changetocon::frontend {

int SystemErrno(const std::error_code& error) {
  const std::error_condition condition = error.default_error_condition();
  // Another category's numbers are not errno values.
  return condition.category() == std::generic_category() ? condition.value() : 0;
}

}  // namespace changetocon::frontend
