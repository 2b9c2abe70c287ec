// PLACEHOLDER until the renderer lands: scenes can be built and set up, nothing is
// drawn.
#include <cstdlib>

#include "renderer/renderer.h"

void InitScene(Scene* scene)
{
    scene->meshCount = 0;
    scene->drawItemCapacity = 0;
    // calloc zeroes the target and roll too, so the camera starts unrolled with its target at the
    // origin.
    scene->camera = static_cast<Camera*>(calloc(1, sizeof(Camera)));
    scene->camera->position = {0, 0, -512};
}

// The two unnamed arguments are ignored, so the mesh gets no geometry from them.
Mesh* AddGridMesh(Scene* scene, int32_t, float, uint8_t drawType, const uint32_t* texture)
{
    Mesh* mesh = static_cast<Mesh*>(calloc(1, sizeof(Mesh)));
    mesh->drawType = drawType;
    mesh->texture = texture;
    // Grows by one slot per call; meshes must be null or a heap block beforehand. The array may
    // move, but meshes are allocated singly, so pointers returned earlier stay valid.
    scene->meshes = static_cast<Mesh**>(realloc(scene->meshes, sizeof(Mesh*) * size_t(scene->meshCount + 1)));
    scene->meshes[scene->meshCount++] = mesh;
    return mesh;
}

void SetPosition(Camera* camera, float x, float y, float z) { camera->position = {x, y, z}; }
void SetRotation(Mesh* mesh, float ax, float ay, float az) { mesh->rotation = {ax, ay, az}; }
void SetTarget(Camera* camera, float x, float y, float z) { camera->target = {x, y, z}; }
void SetRoll(Camera* camera, float degrees) { camera->roll = degrees; }
// Leaves the pixel buffer untouched.
void RenderScene(Scene*, uint32_t*) {}
