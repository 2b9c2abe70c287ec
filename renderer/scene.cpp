// scene.cpp: scenes, meshes, the look-at camera, and the per-frame geometry stage
// (camera transform, projection, normals, environment coordinates, face light).
// All geometry is 32-bit float; every expression keeps the order of its terms, since
// the renderer's pixels are compared exactly.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "images/drawtarget.h"
#include "process/process.h"
#include "renderer/maths.h"
#include "renderer/renderer.h"

// Builds scenes and meshes in zero-filled heap arrays and, at each update, turns mesh vertices
// into screen points and light lookups. UpdateCamera has to run before UpdateMesh, which
// multiplies the camera's viewMatrix into the mesh's combinedMatrix. UpdateMesh then places the
// origin, projects the vertices and, for the fill types that use light, derives normals and from
// them positions in the light spot. Normals of the unturned mesh are kept between updates behind
// two ready flags, while the turned copies are formed afresh each time.
const float FieldOfView = 70.0f;
const float AspectNumerator = 1.0f;
const float AspectDenominator = 1.0f;
const float DegToRad = 0.017453292f;

// Projected offsets are held within +-2^30 so that hw + offset, the screen-point
// differences and the winding products stay inside their integer types.
constexpr float ProjectLimit = 1073741824.0f;

// A count of zero still asks for one element: calloc may return null for an empty request, which
// would be mistaken here for running out of memory. An empty mesh thus gets real pointers for all
// its arrays.
static void* AllocZeroed(size_t count, size_t size)
{
    void* p = calloc(count ? count : 1, size);
    if (!p) FatalError("out of memory (%zu bytes)", count * size);
    return p;
}

// trunc toward zero, saturated at +-limit; NaN gives 0 (float to int of an
// out-of-range value is undefined).
static int32_t TruncSaturated(float v, float limit)
{
    // NaN is the only value unequal to itself. It fails both limit comparisons below, so without
    // this line it would reach the undefined cast.
    if (v != v) return 0;
    // The limit must itself fit an int32_t; the callers pass 2^30 and 512. Infinities end here or
    // on the next line.
    if (v >= limit) return int32_t(limit);
    if (v <= -limit) return -int32_t(limit);
    return int32_t(v);
}

// For a scene that owns nothing yet: the pointers are overwritten, not freed. AddMesh relies on
// the null array and zero count set here.
void InitScene(Scene* scene)
{
    scene->meshes = nullptr;
    scene->meshCount = 0;
    scene->drawItems = nullptr;
    scene->sortBuffer = nullptr;
    scene->drawItemCapacity = 0;
    scene->visibleCount = 0;
    scene->camera = static_cast<Camera*>(AllocZeroed(1, sizeof(Camera)));
    scene->camera->position = {0.0f, 0.0f, -512.0f};
    scene->camera->target = {0.0f, 0.0f, 0.0f};
    scene->camera->roll = 0.0f;
    // The identity is what UpdateCamera would give for this starting pose: looking from z = -512
    // at the origin, with no roll, yaw and pitch are both 0.
    MatrixIdentity(&scene->camera->viewMatrix);
}

// Neither count may be negative, since the conversion to size_t would make it enormous. The caller
// fills in vertices, face indices and texture coordinates afterwards; until then every face joins
// vertex 0 to itself.
Mesh* AddMesh(Scene* scene, int32_t vertexCount, int32_t faceCount)
{
    // The list is copied into one with a single extra slot, filled at the end. Only the array of
    // pointers moves, so Mesh pointers returned by earlier calls stay valid, but a saved copy of
    // scene->meshes does not.
    Mesh** meshes = static_cast<Mesh**>(AllocZeroed(size_t(scene->meshCount) + 1, sizeof(Mesh*)));
    for (int32_t i = 0; i < scene->meshCount; i++) meshes[i] = scene->meshes[i];
    free(scene->meshes);
    scene->meshes = meshes;

    Mesh* mesh = static_cast<Mesh*>(AllocZeroed(1, sizeof(Mesh)));
    size_t v = size_t(vertexCount), f = size_t(faceCount);
    mesh->vertices = static_cast<Vector3*>(AllocZeroed(v, sizeof(Vector3)));
    mesh->viewVertices = static_cast<Vector3*>(AllocZeroed(v, sizeof(Vector3)));
    mesh->vertexNormals = static_cast<Vector3*>(AllocZeroed(v, sizeof(Vector3)));
    mesh->viewVertexNormals = static_cast<Vector3*>(AllocZeroed(v, sizeof(Vector3)));
    mesh->screenPoints = static_cast<ScreenPoint*>(AllocZeroed(v, sizeof(ScreenPoint)));
    mesh->envCoords = static_cast<EnvCoord*>(AllocZeroed(v, sizeof(EnvCoord)));
    mesh->faceNormals = static_cast<Vector3*>(AllocZeroed(f, sizeof(Vector3)));
    mesh->viewFaceNormals = static_cast<Vector3*>(AllocZeroed(f, sizeof(Vector3)));
    mesh->faces = static_cast<Face*>(AllocZeroed(f, sizeof(Face)));
    mesh->faceLight = static_cast<int32_t*>(AllocZeroed(f, sizeof(int32_t)));
    for (size_t i = 0; i < f; i++) mesh->faces[i].edgeFlags = EdgeAB | EdgeAC | EdgeBC;
    MatrixIdentity(&mesh->rotationMatrix);
    MatrixIdentity(&mesh->combinedMatrix);
    mesh->position = {0.0f, 0.0f, 0.0f};
    mesh->rotation = {0.0f, 0.0f, 0.0f};
    mesh->texture = nullptr;
    mesh->lineColour = 0;
    mesh->drawType = DrawFilled;
    mesh->noFill = 0;
    mesh->fillType = FillTextured;
    mesh->cullMode = KeepCounterClockwise;
    mesh->recomputeNormals = 0;
    // Cleared flags make the first UpdateMesh with a lit fill type compute the normals, by which
    // time the caller has set the vertices.
    mesh->normalsReady = 0;
    mesh->vertexNormalsReady = 0;
    mesh->vertexCount = vertexCount;
    mesh->faceCount = faceCount;

    scene->meshes[scene->meshCount] = mesh;
    scene->meshCount++;
    GrowDrawItems(scene, faceCount);
    return mesh;
}

Mesh* AddTexturedMesh(Scene* scene, int32_t vertexCount, int32_t faceCount, uint8_t drawType,
                      const uint32_t* texture)
{
    Mesh* mesh = AddMesh(scene, vertexCount, faceCount);
    mesh->drawType = drawType;
    mesh->texture = texture;
    return mesh;
}

// Lays a flat square in the plane y = 0, centred on the origin, with (n + 1) * (n + 1) shared
// vertices and two triangles a cell. Index i runs along x and texture v, j along z and texture u.
// With 10 cells and size 100, s is 10 and the corners run from (-50, 0, -50) to (50, 0, 50).
Mesh* AddGridMesh(Scene* scene, int32_t cells, float size, uint8_t drawType, const uint32_t* texture)
{
    // Fewer than one cell has no grid (and would divide by zero below).
    if (cells < 1) FatalError("grid mesh with %d cells", int(cells));
    const int32_t n = cells;
    Mesh* mesh = AddTexturedMesh(scene, (n + 1) * (n + 1), 2 * n * n, drawType, texture);
    const float s = size / float(n);
    const float half = size / 2.0f;
    // Dividing 255 rather than 256 keeps the last coordinate, t * n, at 255 or less, inside the
    // 256-texel texture; 256 would wrap to column or row 0.
    const int32_t t = int32_t(255.0 / double(n));  // truncated: 10 cells give 25 texels a cell

    for (int32_t i = 0; i <= n; i++) {
        for (int32_t j = 0; j <= n; j++) {
            mesh->vertices[i * (n + 1) + j] = {float(i) * s - half, 0.0f, float(j) * s - half};
        }
    }
    for (int32_t i = 0; i < n; i++) {
        for (int32_t j = 0; j < n; j++) {
            // Vertex a is the cell's corner (i, j), a + 1 the next along z and a + n + 1 the next
            // along x. With 10 cells, cell (0, 0) gives the triangles 0, 11, 12 and 0, 12, 1. They
            // share the diagonal and wind the same way, so both face normals point towards -y and
            // culling treats them alike.
            const int32_t a = i * (n + 1) + j;
            Face* first = &mesh->faces[2 * (i * n + j)];
            Face* second = first + 1;
            first->indices[0] = a;
            first->indices[1] = a + n + 1;
            first->indices[2] = a + n + 2;
            const int32_t firstTex[6] = {t * j, t * i, t * j, t * (i + 1), t * (j + 1), t * (i + 1)};
            memcpy(first->texCoords, firstTex, sizeof firstTex);
            second->indices[0] = a;
            second->indices[1] = a + n + 2;
            second->indices[2] = a + 1;
            // The texture corners must follow the order of the indices above; the shared diagonal
            // carries the same coordinates in both triangles, so the texture has no seam there.
            const int32_t secondTex[6] = {t * j, t * i, t * (j + 1), t * (i + 1), t * (j + 1), t * i};
            memcpy(second->texCoords, secondTex, sizeof secondTex);
        }
    }
    return mesh;
}

// The setters only store their values; the matrices and screen points follow at the next
// UpdateCamera or UpdateMesh.
void SetPosition(Mesh* mesh, float x, float y, float z) { mesh->position = {x, y, z}; }
void SetPosition(Camera* camera, float x, float y, float z) { camera->position = {x, y, z}; }
void SetRotation(Mesh* mesh, float ax, float ay, float az) { mesh->rotation = {ax, ay, az}; }
void SetTarget(Camera* camera, float x, float y, float z) { camera->target = {x, y, z}; }
void SetRoll(Camera* camera, float degrees) { camera->roll = degrees; }

void MatrixIdentity(Matrix3* m)
{
    for (int i = 0; i < 9; i++) m->m[i] = 0.0f;
    m->m[0] = m->m[4] = m->m[8] = 1.0f;
}

// Matrices act on column vectors, as Transform applies them. A positive angle turns y towards z:
// at 90 degrees (0, 1, 0) becomes (0, 0, 1), to within rounding.
void RotationX(Matrix3* m, float degrees)
{
    const float phi = degrees * DegToRad;
    const float c = CosF(phi), s = SinF(phi);
    for (int i = 0; i < 9; i++) m->m[i] = 0.0f;
    m->m[0] = 1.0f;
    m->m[4] = c;
    m->m[5] = -s;
    m->m[7] = s;
    m->m[8] = c;
}

// A positive angle turns z towards x, so the sine signs sit the other way round from the x and z
// rotations.
void RotationY(Matrix3* m, float degrees)
{
    const float phi = degrees * DegToRad;
    const float c = CosF(phi), s = SinF(phi);
    for (int i = 0; i < 9; i++) m->m[i] = 0.0f;
    m->m[0] = c;
    m->m[2] = s;
    m->m[4] = 1.0f;
    m->m[6] = -s;
    m->m[8] = c;
}

// A positive angle turns x towards y.
void RotationZ(Matrix3* m, float degrees)
{
    const float phi = degrees * DegToRad;
    const float c = CosF(phi), s = SinF(phi);
    for (int i = 0; i < 9; i++) m->m[i] = 0.0f;
    m->m[0] = c;
    m->m[1] = -s;
    m->m[3] = s;
    m->m[4] = c;
    m->m[8] = 1.0f;
}

// Forms a * b, so a vector put through the result meets b first and a second. The product is built
// in a local because EulerRotation passes the same matrix as dst and a; writing in place would
// spoil terms still to be read.
void MatrixMultiply(Matrix3* dst, const Matrix3* a, const Matrix3* b)
{
    Matrix3 r;  // dst may be a or b
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            r.m[3 * i + j] = a->m[3 * i + 0] * b->m[0 + j] + a->m[3 * i + 1] * b->m[3 + j] +
                             a->m[3 * i + 2] * b->m[6 + j];
        }
    }
    *dst = r;
}

// The product is Rx * Ry * Rz: a vertex turns about z first, then y, then x. Changing the order
// changes the pose whenever more than one angle is nonzero.
void EulerRotation(Matrix3* m, float ax, float ay, float az)
{
    Matrix3 rx, ry, rz;
    RotationX(&rx, ax);
    RotationY(&ry, ay);
    RotationZ(&rz, az);
    MatrixMultiply(m, &rx, &ry);
    MatrixMultiply(m, m, &rz);
}

static Vector3 Transform(const Matrix3& m, const Vector3& v)
{
    return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
            m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

// Builds the view matrix from yaw, pitch and roll. Its rows are the camera's right, up and forward
// axes in world space, so multiplying an offset from the camera by it gives x to the right, y up
// and depth in z. The third row equals the unit vector to the target, apart from rounding and the
// snap to horizontal.
void UpdateCamera(Camera* camera)
{
    const float dx = camera->target.x - camera->position.x;
    const float dy = camera->target.y - camera->position.y;
    const float dz = camera->target.z - camera->position.z;
    const float len = sqrtf(dx * dx + dy * dy + dz * dz);
    Matrix3& m = camera->viewMatrix;
    // Written as a negation so that a NaN length is caught as well as zero, before the division
    // below.
    if (!(len > 0.0f)) {
        // No view direction: a zero matrix puts every point at depth 0, which the
        // face collection rejects, so the frame draws no face.
        for (int i = 0; i < 9; i++) m.m[i] = 0.0f;
        return;
    }
    float a = dy / len;
    // The sine of the pitch is compared, so the snap covers about 0.006 degrees either way: a
    // target 0.05 higher at distance 512 gives 0.000098 and counts as level.
    if (a > -0.0001f && a < 0.0001f) a = 0.0f;  // near-horizontal views become exactly horizontal
    if (a > 1.0f) a = 1.0f;                     // keeps AsinF defined
    if (a < -1.0f) a = -1.0f;
    const float yaw = -Atan2F(dx, dz);
    const float pitch = AsinF(a);
    // The roll is negated, and r then mixes the right and up axes in the first two rows; the
    // forward row does not depend on it.
    const float r = -camera->roll * DegToRad;
    const float sy = SinF(yaw), cy = CosF(yaw);
    const float sp = SinF(pitch), cp = CosF(pitch);
    const float sr = SinF(r), cr = CosF(r);
    m.m[0] = sr * sp * sy + cr * cy;
    m.m[1] = sr * cp;
    m.m[2] = cr * sy - sr * sp * cy;
    m.m[3] = cr * sp * sy - sr * cy;
    m.m[4] = cr * cp;
    m.m[5] = -cr * sp * cy - sr * sy;
    m.m[6] = -cp * sy;
    m.m[7] = sp;
    m.m[8] = cp * cy;
}

// The camera's position is subtracted before the matrix is applied, because viewMatrix holds
// rotation only and no translation.
void TransformOrigin(Mesh* mesh, const Camera* camera)
{
    const Vector3 d = {mesh->position.x - camera->position.x, mesh->position.y - camera->position.y,
                       mesh->position.z - camera->position.z};
    mesh->viewOrigin = Transform(camera->viewMatrix, d);
}

// Needs combinedMatrix and viewOrigin already set for this frame, as UpdateMesh does. Writes
// viewVertices for every vertex, but screenPoints only for those in front of the camera.
void ProjectVertices(Mesh* mesh)
{
    const int32_t hw = TargetWidth / 2;
    const int32_t hh = TargetHeight / 2;
    const float t = TanF(FieldOfView * DegToRad / 2.0f);
    // Both scales use the tangent of the same half angle, 35 degrees, so with the aspect at 1 a
    // point that far off the axis lands at the target's edge both across and down. A 640-pixel
    // width gives fx = 320 / 0.7002, about 457.
    const float fx = float(hw) / t;
    const float fy = float(hh) / (AspectNumerator / AspectDenominator) / t;
    const Matrix3& m = mesh->combinedMatrix;
    const Vector3 o = mesh->viewOrigin;
    for (int32_t i = 0; i < mesh->vertexCount; i++) {
        const Vector3 r = Transform(m, mesh->vertices[i]);
        const Vector3 v = {r.x + o.x, r.y + o.y, r.z + o.z};
        mesh->viewVertices[i] = v;
        if (v.z > 0.0f) {  // behind the camera the old point stays; such faces are never drawn
            // Truncating the offset before adding the centre rounds towards the middle from both
            // sides. With fx = 457, a point at x = 64 and depth 128 is offset by 228.5, hence 228,
            // and lands on column 548 of 640.
            mesh->screenPoints[i].x = hw + TruncSaturated(fx * v.x / v.z, ProjectLimit);
            // Subtracted because camera y points up while rows count downwards.
            mesh->screenPoints[i].y = hh - TruncSaturated(fy * v.y / v.z, ProjectLimit);
        }
    }
}

// The cross product of the two edges from corner 0, left at its full length, twice the face's
// area. A face with no area gets a zero normal, which EnvCoordOf handles. Vertex indices must lie
// in 0..vertexCount - 1; nothing here checks them.
void ComputeFaceNormals(Mesh* mesh)
{
    for (int32_t f = 0; f < mesh->faceCount; f++) {
        const Face& face = mesh->faces[f];
        const Vector3 p0 = mesh->vertices[face.indices[0]];
        const Vector3 p1 = mesh->vertices[face.indices[1]];
        const Vector3 p2 = mesh->vertices[face.indices[2]];
        const Vector3 a = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        const Vector3 b = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        mesh->faceNormals[f] = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
}

// Averages the normals of the faces round each vertex, so faceNormals must be current. As those
// lengths grow with area, larger faces pull the direction harder.
void ComputeVertexNormals(Mesh* mesh)
{
    int32_t* uses = static_cast<int32_t*>(AllocZeroed(size_t(mesh->vertexCount), sizeof(int32_t)));
    for (int32_t i = 0; i < mesh->vertexCount; i++) mesh->vertexNormals[i] = {0.0f, 0.0f, 0.0f};
    for (int32_t f = 0; f < mesh->faceCount; f++) {
        const Vector3 n = mesh->faceNormals[f];
        for (int k = 0; k < 3; k++) {
            const int32_t v = mesh->faces[f].indices[k];
            Vector3& sum = mesh->vertexNormals[v];
            sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
            uses[v]++;
        }
    }
    for (int32_t i = 0; i < mesh->vertexCount; i++) {
        // A vertex that no face uses keeps its zero normal and later takes the centre of the light
        // spot. The division changes only the length, which EnvCoordOf removes again.
        if (uses[i] > 0) {
            const float c = float(uses[i]);
            Vector3& n = mesh->vertexNormals[i];
            n = {n.x / c, n.y / c, n.z / c};
        }
    }
    free(uses);
}

void RotateFaceNormals(Mesh* mesh)
{
    for (int32_t f = 0; f < mesh->faceCount; f++)
        mesh->viewFaceNormals[f] = Transform(mesh->combinedMatrix, mesh->faceNormals[f]);
}

void RotateVertexNormals(Mesh* mesh)
{
    for (int32_t i = 0; i < mesh->vertexCount; i++)
        mesh->viewVertexNormals[i] = Transform(mesh->combinedMatrix, mesh->vertexNormals[i]);
}

// Environment coordinates of a camera-space normal, 0..256; a normal of no length
// (or not finite) has no direction and takes the centre of the light spot.
static EnvCoord EnvCoordOf(const Vector3& n)
{
    const float len = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(len > 0.0f) || !(len < INFINITY)) return {128, 128};
    // Scales the normal to length 128, so each coordinate runs from 0 to 256 with 128 at the
    // centre: (1, 0, 0) gives u = 0 and (-1, 0, 0) gives u = 256. Truncation toward zero turns a
    // result just below 0 from rounding into 0.
    const float k = 128.0f / len;
    return {TruncSaturated(128.0f - k * n.x, 512.0f), TruncSaturated(128.0f + k * n.y, 512.0f)};
}

void ComputeEnvCoords(Mesh* mesh)
{
    for (int32_t i = 0; i < mesh->vertexCount; i++) mesh->envCoords[i] = EnvCoordOf(mesh->viewVertexNormals[i]);
}

// Reads viewFaceNormals, so RotateFaceNormals must have run for the current pose.
void ComputeFaceLight(Mesh* mesh)
{
    if (!LightTablesReady) BuildLightTables();  // RenderScene builds them first; direct callers may not
    for (int32_t f = 0; f < mesh->faceCount; f++) {
        const EnvCoord e = EnvCoordOf(mesh->viewFaceNormals[f]);
        // The masks keep the index within the table's 65536 entries: a coordinate of 256 wraps to
        // 0. The centre, (128, 128), reads entry 32896.
        mesh->faceLight[f] = EnvTable[(e.v & 255) * 256 + (e.u & 255)];
    }
}

// Call after UpdateCamera in each frame. Textured and blended fills stop after projection and
// leave the normals untouched. Code that moves vertices of a lit mesh must set recomputeNormals or
// clear normalsReady, or the light keeps following the old shape.
void UpdateMesh(Mesh* mesh, const Camera* camera)
{
    TransformOrigin(mesh, camera);
    EulerRotation(&mesh->rotationMatrix, mesh->rotation.x, mesh->rotation.y, mesh->rotation.z);
    MatrixMultiply(&mesh->combinedMatrix, &mesh->rotationMatrix, &camera->viewMatrix);
    ProjectVertices(mesh);
    if (mesh->fillType == FillFaceLight) {
        if (mesh->recomputeNormals || !mesh->normalsReady) {
            ComputeFaceNormals(mesh);
            mesh->normalsReady = 1;
            mesh->vertexNormalsReady = 0;  // the vertex normals no longer follow these
        }
        // Done even when the stored normals are reused, since the mesh or the camera may have
        // turned since the last update.
        RotateFaceNormals(mesh);
        ComputeFaceLight(mesh);
    } else if (mesh->fillType == FillLit || mesh->fillType == FillEnvironment) {
        // vertexNormalsReady also covers a mesh that switched from fill type 1, whose
        // face normals exist but whose vertex normals were never formed.
        if (mesh->recomputeNormals || !mesh->normalsReady || !mesh->vertexNormalsReady) {
            // Face normals are formed again even when only the vertex normals are missing, so that
            // the averages come from the present vertices.
            ComputeFaceNormals(mesh);
            ComputeVertexNormals(mesh);
            mesh->normalsReady = 1;
            mesh->vertexNormalsReady = 1;
        }
        RotateVertexNormals(mesh);
        ComputeEnvCoords(mesh);
    }
}
