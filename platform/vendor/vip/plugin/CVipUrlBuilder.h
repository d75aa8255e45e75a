#pragma once
// The offline URL builder: no online pages exist, so every page address is empty and the
// customer-service contact opens nothing. Owned by CVipExport.

#include "vip.h"

class CVipUrlBuilder : public IAccountUrlBuilder {
public:
    int GetSyncSource(int reserved) override;
    std::wstring BuildUrl(const wchar_t* json, const wchar_t* path, const wchar_t* base) override;
    int OpenCustomerService(const wchar_t* title, const wchar_t* tag, int reserved, const wchar_t* base) override;
    std::wstring BuildSignedUrl(const wchar_t* json, const wchar_t* path, const wchar_t* base,
                                const wchar_t* feedbackKey) override;
};
