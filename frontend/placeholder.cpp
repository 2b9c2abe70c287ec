// PLACEHOLDER until the front end lands: nothing is drawn or selected.
#include "frontend/frontend.h"

CursorHandle HandCursor;
CursorHandle ArrowCursor;

void LoadCursorMap()
{
    HandCursor = SysLoadCursorResource(102);
    ArrowCursor = SysLoadSystemCursor(CursorArrow);
}
void LoadMenuRows() {}
void UpdateCursor() {}
void PickTrack() {}
void UpdateTrack() {}
void LoadLogo() {}
void DrawLogo(uint32_t*) {}
void LoadBackdrop() {}
void DrawBackdrop(uint32_t*) {}
