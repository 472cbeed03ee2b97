#pragma once

#include "recoding/RunProblem.h"

#include <QString>

// The windows' words for what the engine reports, in Traditional Chinese in the register of the
// main window's own texts. What the database or the system said stays in their own words.
namespace RunTexts {

// A problem alone, without the words of the journal's failure to record it.
QString problem(const TRunProblem &problem);
// A failure of the engine's, with why the journal could not record it, when it could not.
QString failure(const TRunFailure &failure);
// Any failure: the engine's worded as above, any other in its own words.
QString failure(const std::exception &failure);

// Whether the failure is the database's, the disk's or the journal's (shown in the error box, as
// the database's failures are), rather than a refusal of the engine's own (shown in a warning).
bool isFailureOfTheSystem(const TRunFailure &failure);

} // namespace RunTexts
