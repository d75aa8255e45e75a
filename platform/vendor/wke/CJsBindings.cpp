#include "CJsBindings.h"

namespace {

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

}  // namespace

bool CJsBindings::IsIdentifier(const std::string& name) {
    if (name.empty() || !IsIdentStart(name[0])) return false;
    for (char c : name) {
        if (!IsIdentChar(c)) return false;
    }
    return true;
}

bool CJsBindings::Bind(const std::string& name, jsNativeFunction fn, void* param) {
    if (fn == nullptr || !IsIdentifier(name)) return false;
    m_bindings[name] = Binding{fn, param};
    return true;
}

bool CJsBindings::Call(const std::string& name, jsExecState es) const {
    const auto it = m_bindings.find(name);
    if (it == m_bindings.end()) return false;
    // Copied first: the native function may bind again and replace the entry it runs from.
    const Binding binding = it->second;
    binding.fn(es, binding.param);
    return true;
}

std::vector<std::string> CJsBindings::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : m_bindings) names.push_back(entry.first);
    return names;
}

std::string CJsBindings::PageScript(const std::string& handler, const std::string& token) const {
    // Names are identifiers, so they need no quoting beyond the quotes themselves.
    std::string list;
    for (const auto& entry : m_bindings) {
        if (!list.empty()) list += ',';
        list += '"' + entry.first + '"';
    }
    // The token is a variable of the outer function only: the text of the functions a page can
    // read (window.<name>.toString()) names it, never shows it.
    return "(function(){var k=\"" + token + "\";var w=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers." + handler +
           ";if(!w)return;[" + list +
           "].forEach(function(n){window[n]=function(){var a=Array.prototype.slice.call(arguments).map(function(v){"
           "var t=typeof v;return(t==='number'||t==='string'||t==='boolean')?v:null;});"
           "w.postMessage({token:k,name:n,args:a});return undefined;};});})();";
}
