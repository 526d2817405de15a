// placeholder until the converter lands
#include "Changetocon/convert/Converters.h"

namespace changetocon {

Status ConvertStitchTable(MemberSlots& slots, Diagnostics& diagnostics) {
  (void)slots; (void)diagnostics;
  return Status::Ok();
}
Status ConvertSpeedTable(MemberSlots& slots, Diagnostics& diagnostics) {
  (void)slots; (void)diagnostics;
  return Status::Ok();
}

}  // namespace changetocon
