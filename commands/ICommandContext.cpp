#include "commands/ICommandContext.h"

ICommandContext::~ICommandContext() {
  // The worker may still hand results to this context: stop it before anything it uses goes away.
  worker.reset();
}
