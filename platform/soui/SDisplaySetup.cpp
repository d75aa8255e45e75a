#include "SDisplaySetup.h"

#include <clocale>
#include <string>

#include "SGdkScreen.h"
#include "SGtkFileDialog.h"
#include "SGtkPresenter.h"
#include "SPangoTextMeasurer.h"

namespace SOUI {

bool SDisplaySetup::Install(SApplication& app) {
    // gtk_init_check sets the locale from the environment; number formats and conversions
    // must keep the one start-up set.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    const bool hasDisplay = SGtkPresenter::CanPresent();
    std::setlocale(LC_ALL, locale.c_str());
    return Install(app, hasDisplay);
}

bool SDisplaySetup::Install(SApplication& app, bool hasDisplay) {
    if (!hasDisplay) return false;
    std::shared_ptr<SGdkScreen> screen = SGdkScreen::Create();
    if (!screen) return false;
    win32::SetScreen(std::move(screen));
    app.SetPresenterFactory(SGtkPresenter::MakeFactory());
    app.SetTextMeasurer(std::make_shared<SPangoTextMeasurer>());
    SGtkFileDialog::Install();
    return true;
}

}  // namespace SOUI
