#include "Changetocon/pipeline/StageOutputs.h"

#include "Changetocon/write/OutputNames.h"

namespace changetocon {

namespace fs = std::filesystem;

Status StageOutputs(const MemberSlots& slots, const fs::path& directory, const fs::path& packageFileName,
                    StagedOutputs& outputs) {
  for (Slot slot : kOutputOrder) {
    const MemberSlot& member = slots[slot];
    const fs::path target = OutputPath(directory, packageFileName, OutputExtension(slot));
    Status staged = member.filled ? outputs.Stage(target, member.data) : outputs.Retire(target);
    if (!staged.ok()) return staged;
  }
  return Status::Ok();
}

}  // namespace changetocon
