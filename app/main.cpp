// The program entry: the platform creates the application with AppDelegate as
// its delegate and runs the main loop.

#include "app/app_delegate.h"
#include "platform/foundation/class_registry.h"
#include "platform/uikit/application_main.h"

#include <cstdlib>
#include <optional>

int main(int argc, char** argv)
{
    std::exit(uikit::UIApplicationMain(argc, argv, std::nullopt, foundation::classNameOf<parvoxen::AppDelegate>()));
}
