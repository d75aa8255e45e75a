#pragma once
// The rows of a list view: how many there are, which view type each has and how a row's item
// panel is filled. The list view keeps panels only for visible rows and reuses them per view
// type, so getView sets every child it uses on every call.

#include <pugixml.hpp>

#include "CRect.h"
#include "CSize.h"
#include "ILvDataSetObserver.h"
#include "SString.h"
#include "WinUser.h"

namespace SOUI {

class SItemPanel;

class ILvAdapter : public IObjRef {
public:
    // Each observer at most once; the adapter holds a reference while it is registered.
    virtual void registerDataSetObserver(ILvDataSetObserver* observer) = 0;
    virtual void unregisterDataSetObserver(ILvDataSetObserver* observer) = 0;

    virtual int getCount() = 0;
    // `xmlTemplate` is the list's "template" element; a new panel has no children yet.
    virtual void getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) = 0;
    // `dwState`: the panel's state bits (hover, checked) the list gives the row.
    virtual int getItemViewType(int position, DWORD dwState) = 0;
    virtual int getViewTypeCount() = 0;
    // Asked only by lists of rows with their own heights.
    virtual CSize getViewDesiredSize(int position, SItemPanel* pItem, const CRect& rcContainer) = 0;
    virtual bool isEmpty() = 0;
    virtual ULONG_PTR getItemData(int position) = 0;
    virtual SStringW getItemDesc(int position) = 0;
    virtual void InitByTemplate(pugi::xml_node xmlTemplate) = 0;
};

}  // namespace SOUI
