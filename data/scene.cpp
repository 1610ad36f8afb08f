// The scene's set-up values and the three statics that the frame advances.
#include "data/data.h"

const MeshAsset* const mesh_table[MESH_COUNT] = {
    &title_letters, &title_outline, &subtitle_letters, &subtitle_outline, &sun_mesh, &moon_mesh, &ring_mesh,
};

const float camera_setup_position[4] = {-2700.0f, 1600.0f, -2400.0f, 1.0f};
const float camera_setup_angles[4] = {30.0f, 50.0f, 0.0f, 1.0f};
const float camera_setup_target[4] = {0.0f, 0.0f, 0.0f, 1.0f};

const int32_t light_count = 10;

float scroll_x = 700.0f;  // the scroller starts off screen to the right
int32_t first_frame = 1;
float light_angle = 60.0f;
