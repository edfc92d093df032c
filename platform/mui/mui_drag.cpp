// mui: drag and drop inside a window. A press on a draggable object arms a
// drag; once the pointer has moved MUI_DRAG_DISTANCE pixels with the button
// down, the drag runs: the objects under the pointer are asked whether they
// take the source, the one that does is told where the pointer is, and the
// release drops the source on it.
#include "mui/mui_internal.h"

#include <cstdlib>

namespace {

struct DragState {
    Object *window;
    Object *source;    // armed or dragging
    bool dragging;
    WORD startX, startY;
    Object *under;     // the deepest object last under the pointer
    Object *target;    // the object that accepted, or NULL
    bool aborted;      // the target aborted: no more reports until a new one
};

struct DragTable {
    DragState states[8];
    std::vector<MuiDragCall> *record;
};

DragTable &Table()
{
    static DragTable t;
    return t;
}

DragState *StateOf(Object *window, bool create)
{
    DragTable &t = Table();
    for (DragState &s : t.states)
        if (s.window == window)
            return &s;
    if (!create)
        return nullptr;
    for (DragState &s : t.states)
        if (!s.window) {
            s = DragState{};
            s.window = window;
            return &s;
        }
    return nullptr;
}

void Release(DragState *s) { *s = DragState{}; }

IPTR Send(CONST_STRPTR name, Object *target, Object *source, IPTR method, WORD x, WORD y, IPTR update, int words)
{
    IPTR result = words == 1   ? DoMethod(target, method, source)
                  : words == 3 ? DoMethod(target, method, source, x, y)
                               : DoMethod(target, method, source, x, y, update);
    if (std::vector<MuiDragCall> *record = Table().record)
        record->push_back(MuiDragCall{name, target, x, y, update, result});
    return result;
}

bool IsDraggable(Object *obj)
{
    IPTR draggable = FALSE;
    return MuiAreaOf(obj) && GetAttr(MUIA_Draggable, obj, &draggable) && draggable && !MuiEffectiveDisabled(obj);
}

// The object under the pointer, or one of its parents, that takes the source.
Object *FindTarget(DragState *s, Object *under)
{
    for (Object *o = under; o && MuiAreaOf(o); o = MuiParentOf(o)) {
        IPTR dropable = TRUE;
        GetAttr(MUIA_Dropable, o, &dropable);
        if (!dropable || MuiEffectiveDisabled(o))
            continue;
        if (Send("DragQuery", o, s->source, MUIM_DragQuery, 0, 0, 0, 1) == MUIV_DragQuery_Accept)
            return o;
    }
    return nullptr;
}

void Finish(DragState *s)
{
    if (s->target)
        Send("DragFinish", s->target, s->source, MUIM_DragFinish, 0, 0, 0, 1);
    s->target = nullptr;
}

void Step(DragState *s, Object *root, WORD x, WORD y)
{
    Object *under = MuiObjectAt(root, x, y, nullptr);
    if (under != s->under) {
        // A new object under the pointer: asked once.
        s->under = under;
        Object *target = FindTarget(s, under);
        if (target != s->target) {
            Finish(s);
            s->target = target;
            s->aborted = false;
        }
    }
    if (!s->target || s->aborted)
        return;
    IPTR rc = Send("DragReport", s->target, s->source, MUIM_DragReport, x, y, FALSE, 4);
    if (rc == MUIV_DragReport_Refresh)
        rc = Send("DragReport", s->target, s->source, MUIM_DragReport, x, y, TRUE, 4);
    if (rc == MUIV_DragReport_Abort) {
        Finish(s);
        s->aborted = true;
    }
}

}  // namespace

void MuiTestRecordDrags(std::vector<MuiDragCall> *record) { Table().record = record; }

bool MuiDragFilter(Object *window, Object *root, IntuiMessage *imsg)
{
    bool buttons = imsg->Class == IDCMP_MOUSEBUTTONS, move = imsg->Class == IDCMP_MOUSEMOVE;
    if (!buttons && !move)
        return false;
    WORD x = imsg->MouseX, y = imsg->MouseY;
    DragState *s = StateOf(window, false);
    if (buttons && imsg->Code == SELECTDOWN) {
        if (s)
            Release(s);
        Object *source = MuiObjectAt(root, x, y, IsDraggable);
        if (source && (s = StateOf(window, true))) {
            s->source = source;
            s->startX = x;
            s->startY = y;
        }
        return false;  // the press goes on: it chooses the row a list drags
    }
    if (!s || !s->source)
        return false;
    if (move) {
        if (!s->dragging) {
            if (std::abs(x - s->startX) < MUI_DRAG_DISTANCE && std::abs(y - s->startY) < MUI_DRAG_DISTANCE)
                return false;
            s->dragging = true;
            Send("DragBegin", s->source, s->source, MUIM_DragBegin, 0, 0, 0, 1);
        }
        Step(s, root, x, y);
        return true;
    }
    if (buttons && imsg->Code == SELECTUP) {
        bool dragged = s->dragging;
        if (dragged) {
            // The target the last move found takes the drop.
            if (s->target && !s->aborted)
                Send("DragDrop", s->target, s->source, MUIM_DragDrop, x, y, 0, 3);
            Finish(s);
        }
        Release(s);
        return false;  // the release still ends what the press began
    }
    return false;
}

void MuiDragForget(Object *window, Object *subtree)
{
    DragState *s = StateOf(window, false);
    if (!s)
        return;
    auto inside = [&](Object *o) {
        for (Object *p = o; p; p = MuiParentOf(p))
            if (p == subtree)
                return true;
        return false;
    };
    if (!subtree || inside(s->source) || inside(s->target) || inside(s->under))
        Release(s);
}
