#pragma once
// The offline URL builder: a page address is the base, the page path and the page's JSON as the
// percent-encoded query "json=..."; without a base (the default) there is no page and the address
// is empty. A signed address adds "&sign=" with the MD5 of the JSON and the key, never the key
// itself. The customer-service contact opens nothing. Owned by CVipExport.

#include "vip.h"

class CVipUrlBuilder : public IAccountUrlBuilder {
public:
    int GetSyncSource(int reserved) override;
    std::wstring BuildUrl(const wchar_t* json, const wchar_t* path, const wchar_t* base) override;
    int OpenCustomerService(const wchar_t* title, const wchar_t* tag, int reserved, const wchar_t* base) override;
    std::wstring BuildSignedUrl(const wchar_t* json, const wchar_t* path, const wchar_t* base,
                                const wchar_t* feedbackKey) override;
};
