#pragma once

#include "recoding/RunProblem.h"

#include <QString>

struct TJournalRun;

// The command line's words for what the engine reports, in English, as the manual page gives
// them; scripts read them, so they stay as they are.
namespace CommandLineTexts {

// A problem alone, without the words of the journal's failure to record it.
QString problem(const TRunProblem &problem);
// A failure of the engine's, with why the journal could not record it, when it could not.
QString failure(const TRunFailure &failure);
// Any failure: the engine's worded as above, any other in its own words.
QString failure(const std::exception &failure);

// What became of a run, as `history` prints it: "kept", "failed: ...", "outcome unknown", ...
QString outcome(const TJournalRun &run);
// The same for one database of a run over several, with what its settlement did there.
QString outcome(const TJournalRun &run, qsizetype part);

} // namespace CommandLineTexts
