#pragma once
// One statistics event: the texts "window", "button" and "type" and the event's parameters
// ("ext_data"), written as one compact JSON object with jsoncpp. Value type, one user at a time.

#include <string>

#include "CjJsonCpp.h"

class CCodeData : public CjJsonCpp {
public:
    CCodeData& SetWindow(std::wstring window);
    CCodeData& SetButton(std::wstring button);
    CCodeData& SetType(std::wstring type);

    // Puts ext_data into the child object "ext_data" (always, also when it is empty), then writes
    // the whole record: members and parameters in the writer's ascending key order.
    std::string ToJson() override;

    CjJsonCpp ext_data;
};
