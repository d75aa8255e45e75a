#pragma once
// A kit application for one test: the program's widgets registered, and resources read from a
// temporary folder laid out as <type>/<name>.xml that the test fills. Headless; the calling
// thread is the UI thread. Header-only: the test folder builds only *Test.cpp files.

#include <memory>
#include <string>

#include "MessagePump.h"
#include "SApplication.h"
#include "SResProviderFiles.h"
#include "TempDir.h"
#include "Utf.h"
#include "WidgetRegistration.h"

namespace uikit_testing {

class KitTestApp {
public:
    KitTestApp() : m_app(nullptr, L"uikit-test"), m_files(std::make_shared<SOUI::SResProviderFiles>()) {
        SOUI::RegisterWidgetFactories(m_app);
        m_files->Init(SOUI::SStringW(m_dir.Wide()));
        m_app.AddResProvider(m_files);
    }
    ~KitTestApp() { testing_support::DiscardPendingMessages(); }
    KitTestApp(const KitTestApp&) = delete;
    KitTestApp& operator=(const KitTestApp&) = delete;

    SOUI::SApplication& App() { return m_app; }
    const SOUI::IResProvider* Files() const { return m_files.get(); }

    // Writes the resource "type:name" with UTF-8 XML text.
    void AddXml(const std::string& type, const std::string& name, const std::string& xml) {
        m_dir.WriteFile(type + "/" + name + ".xml", xml);
    }

private:
    testing_support::TempDir m_dir;
    SOUI::SApplication m_app;
    std::shared_ptr<SOUI::SResProviderFiles> m_files;
};

}  // namespace uikit_testing
