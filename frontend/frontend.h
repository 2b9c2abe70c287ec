// frontend.h: the track menu, cursor map, captions, title logo and 3D backdrop.
#pragma once

#include <cstdint>

#include "platform/platform.h"

extern CursorHandle HandCursor;   // the program's pointing hand, cursor resource 102
extern CursorHandle ArrowCursor;  // the system arrow

void LoadCursorMap();
void LoadMenuRows();
void UpdateCursor();
void PickTrack();
void UpdateTrack();

void LoadLogo();
void DrawLogo(uint32_t* dst);
void LoadBackdrop();
void DrawBackdrop(uint32_t* dst);
