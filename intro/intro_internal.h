// The show's own records and frame statics, shared by the files of intro/ and its tests; the rest of the
// program knows only the entry points in intro.h.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "intro/intro.h"

// first_frame, scroll_x and light_angle are frame statics of the data image (data/data.h).

// ---- Scene records, built once by demo_init ------------------------------------------------------

constexpr int MODEL_COUNT = 6;    // title letters and rim, subtitle letters and rim, sun, moon
constexpr int ORBITER_COUNT = 8;  // eight rings are built, six of them fly
constexpr int ORBITERS_FLYING = 6;
constexpr int LINE_SLOTS = 48;

constexpr int MODEL_TITLE_LETTERS = 0;
constexpr int MODEL_SUN = 4;
constexpr int MODEL_MOON = 5;

extern Object3D terrain;
extern Object3D models[MODEL_COUNT];
extern Object3D orbiters[ORBITER_COUNT];

extern const char* invitation_lines[LINE_SLOTS];
extern int32_t line_count;

// ---- Frame timeline --------------------------------------------------------------------------------

// One camera shot of the 115-second cycle 4, 0, 1, 2, 3, 4, ...
struct CameraShot {
    uint32_t duration_ms;
    int32_t look_mode;  // 0: look at the camera's target; 1: at the point its angles give
};
constexpr int SHOT_COUNT = 5;
extern const CameraShot camera_shots[SHOT_COUNT];

extern float sky_phase;
extern int32_t shot_index;
extern uint32_t shot_start_ms;
extern uint32_t shot_duration_ms;
extern int32_t shot_wrapped;
extern int32_t timeline_started;
extern float shot0_a, shot0_b, shot0_c;
// Angles (radians) of the camera on its circles around the centre in shots 1 and 2.
extern float shot1_angle;
extern float shot2_angle;
extern float shot4_a, shot4_b;

// Moves to the next shot once the current one has run out (clock milliseconds).
void shot_switch();
// Sets the current shot's duration, moves the camera along its path and rebuilds the camera matrix.
void camera_step();

// ---- Light animation and scene motion ------------------------------------------------------------

extern int32_t light2_r, light2_g, light2_b;
extern int32_t light3_r, light3_g, light3_b;
extern float model_spin;
extern float sun_spin;

// Path phases p1..p6 (radians) and rotation angles r1..r3 (degrees) of one flying ring.
struct OrbiterPath {
    float p[6];
    float r[3];
};
extern OrbiterPath orbiter_paths[ORBITERS_FLYING];

// Rewrites the lights' colours and positions for this frame; s is the sine of the sky phase.
void lights_animate(float s);
// Places and turns every drawn object and inserts it into the draw queue.
void scene_compose();

// ---- On-screen text -------------------------------------------------------------------------------

constexpr int FONT_SPACING = 20;

extern float scroll_wave;
extern int32_t line_index;
extern int32_t line_width;
extern float line_phase;
extern int32_t line_hold;
extern int32_t line_shown;

// Builds the font and measures the first invitation line.
void texts_first_frame();
// Draws the scroll text, then the current invitation line, onto the unlocked back surface.
void texts_draw();
