// What a process has one of, however many copies of base it holds: the memory
// budget (MemoryBudget.h), the request to stop and the scratch files a signal
// removes (Stop.h). The GIS module links a base of its own; when it is loaded
// it adopts the program's state, so both count against one budget, see one
// request to stop and register their scratch files where the program's
// signal handler finds them.
#pragma once

namespace korvale::base {

/// Opaque outside base.
struct ProcessState;

/// The state this copy of base uses: the one it adopted, else its own.
ProcessState& ThisProcess() noexcept;

/// Makes this copy of base use host's state from now on (a module's copy,
/// adopting its program's before it does any work). Null goes back to its own.
void AdoptProcessState(ProcessState* host) noexcept;

}  // namespace korvale::base
