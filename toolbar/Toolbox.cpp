#include "toolbar/Toolbox.h"

Toolbox::~Toolbox() {
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
}
