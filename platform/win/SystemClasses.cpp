// The window classes the system provides: dialogs and the controls in them.
#include <mutex>

#include "Controls.h"
#include "WindowManager.h"

namespace vl::win {

void EnsureSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterDialogClass();
    RegisterButtonClass();
    RegisterStaticClass();
    RegisterEditClass();
    RegisterComboBoxClass();
    RegisterListViewClasses();
  });
}

}  // namespace vl::win
