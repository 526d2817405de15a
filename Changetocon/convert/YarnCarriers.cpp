// placeholder until the converter lands
#include "Changetocon/convert/Converters.h"

namespace changetocon {

void MergeYarnCarriers(MemberSlots& slots, Diagnostics& diagnostics) {
  (void)slots; (void)diagnostics;
}

}  // namespace changetocon
