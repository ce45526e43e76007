#include "piecework/PieceworkScreens.h"

#include "piecework/UTastList.h"
#include "shell/ScreenRegistry.h"

namespace pw {

void RegisterPieceworkScreens()
{
    RegisterScreen(30, [](QWidget* parent) -> QWidget* { return new TFTaskList(parent); });
}

}  // namespace pw
