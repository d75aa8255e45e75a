#pragma once
// The native functions pages may call, by name: process-wide in the engine, so a name bound
// once reaches every view. Binding a name again replaces its function. Names are script
// identifiers; others are refused, as they could not be called as window.<name>.

#include <map>
#include <string>
#include <vector>

#include "CJsExecState.h"

class CJsBindings {
public:
    struct Binding {
        jsNativeFunction fn = nullptr;
        void* param = nullptr;
    };

    // False (nothing bound) for a null function or a name that is not an identifier.
    bool Bind(const std::string& name, jsNativeFunction fn, void* param);
    // Calls the function bound to `name` with `es`; false when none is.
    bool Call(const std::string& name, jsExecState es) const;
    std::vector<std::string> Names() const;
    bool Empty() const { return m_bindings.empty(); }
    void Clear() { m_bindings.clear(); }

    static bool IsIdentifier(const std::string& name);
    // A page script that defines window.<name>(...) for every bound name, each posting
    // {token, name, args} to the page's message handler `handler`. The token (letters, digits
    // and '-' only) is held where no other script can read it, so a message that carries it
    // came from these functions: frames of other origins can reach the handler, not them.
    std::string PageScript(const std::string& handler, const std::string& token) const;

private:
    std::map<std::string, Binding> m_bindings;
};
