#pragma once
// A list adapter of `count` rows whose views are left alone, for tests of locators and lists.

#include "SAdapterBase.h"

namespace testing_support {

class CountAdapter : public SOUI::SAdapterBase {
public:
    explicit CountAdapter(int count) : m_count(count) {}
    int getCount() override { return m_count; }
    void getView(int /*position*/, SOUI::SItemPanel* /*pItem*/, pugi::xml_node /*xmlTemplate*/) override {}
    void SetCount(int count) { m_count = count; }

private:
    int m_count;
};

}  // namespace testing_support
