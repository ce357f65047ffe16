// What the dialog hands to the run's abort poll (ui/run_feedback.cpp).
#pragma once

// Asks the abort question for a request that reached the dialog's procedure while a
// run goes on, such as a close; a Yes ends the run at the next poll.
void AskAbortFromDialog();
