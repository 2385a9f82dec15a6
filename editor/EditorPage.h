#pragma once
// Base of the property page's editor window: a skinned window that keeps the
// page's own copy of the reverb record and borrows the filter's parameter
// interface from the property page, which sets and clears it.

#include <windows.h>

#include "LxGraphics.h"
#include "ReverbControl.h"
#include "ReverbParams.h"

class EditorPage : public LxGraphics {
public:
    EditorPage(HWND parent, int id, HINSTANCE instance);
    ~EditorPage() override;

    // Takes the field(s) named by id from the record into the page and shows
    // them; 1, or 0 for an identifier the page does not take.
    virtual int apply(ParamId id, const ReverbParams* record) = 0;
    virtual void setStereoInput(bool stereo);

    // Borrowed: the property page clears it before it lets the interface go.
    void SetControl(IReverbControl* control) { reverb = control; }
    IReverbControl* Control() const { return reverb; }
    const ReverbParamsEx& Record() const { return record; }

protected:
    ReverbParamsEx record;
    IReverbControl* reverb;
};
