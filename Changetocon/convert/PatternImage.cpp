// placeholder until the converter lands
#include "Changetocon/convert/Converters.h"

namespace changetocon {

Status ConvertPatternImage(MemberSlots& slots, Diagnostics& diagnostics) {
  (void)slots; (void)diagnostics;
  return Status::Ok();
}

}  // namespace changetocon
