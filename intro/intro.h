// The show: start-up of the scene, the frame timeline, the scene motion, the texts and the shutdown.
#pragma once

// Entry points of the message loop. Each takes 0 and returns 1.
int demo_init(int unused);
int demo_frame(int unused);
int demo_shutdown(int unused);

// Everything of a frame before its present: sky, lights, camera, scene, pipeline, rasterization, texts.
void demo_frame_draw();
