// renderer.h: the software 3D renderer: scenes of meshes, a look-at camera with roll,
// perspective projection onto the current DrawTarget, painter's-order drawing with a
// radix sort, affine-textured triangle rasterizers and an antialiased line drawer.
// Geometry is 32-bit float, interpolation 16.16 fixed point.
#pragma once

#include <cstdint>

struct Vector3 {
    float x, y, z;
};

struct Matrix3 {
    float m[9];  // row-major: row i, column j is m[3i + j]
};

struct ScreenPoint {
    int32_t x, y;  // DrawTarget pixels
};

struct EnvCoord {
    int32_t u, v;  // 0..256
};

enum : uint8_t { DrawWireframe = 2, DrawFilled = 4 };
enum : uint8_t { FillTextured = 0, FillFaceLight = 1, FillLit = 2, FillEnvironment = 3, FillBlended = 4 };
enum : uint8_t { KeepAll = 0, KeepCounterClockwise = 1, KeepClockwise = 2 };
enum : int32_t { EdgeAB = 1, EdgeAC = 2, EdgeBC = 4 };

struct Face {
    int32_t indices[3];
    int32_t edgeFlags;
    int32_t texCoords[6];  // u, v of corner 0, then corner 1, then corner 2, in texels
};

struct Camera {
    Vector3 position;
    Vector3 target;
    float roll;          // degrees, about the view direction
    Matrix3 viewMatrix;  // world to camera, rebuilt by UpdateCamera
};

struct Mesh {
    Vector3 position;
    Vector3 viewOrigin;
    Vector3 rotation;  // degrees about x, y, z
    Vector3* vertices;
    Vector3* viewVertices;
    Vector3* vertexNormals;
    Vector3* viewVertexNormals;
    Vector3* faceNormals;
    Vector3* viewFaceNormals;
    ScreenPoint* screenPoints;
    Face* faces;
    EnvCoord* envCoords;
    int32_t* faceLight;
    const uint32_t* texture;  // 256 x 256 pixels, row v at pixel 256 v
    uint32_t lineColour;
    Matrix3 rotationMatrix;
    Matrix3 combinedMatrix;
    uint8_t drawType;
    uint8_t noFill;
    uint8_t fillType;
    uint8_t cullMode;
    uint8_t recomputeNormals;
    uint8_t normalsReady;
    int32_t vertexCount;
    int32_t faceCount;
    uint8_t vertexNormalsReady;  // 1 once vertexNormals match faceNormals (fill types 2, 3)
};

struct DrawItem {
    int32_t key;  // -(z0 + z1 + z2), depths truncated toward zero
    int32_t faceIndex;
    int32_t kind; // 1: a triangle face
    Mesh* mesh;
};

struct Scene {
    Mesh** meshes;
    int32_t meshCount;
    Camera* camera;
    DrawItem* drawItems;
    DrawItem* sortBuffer;
    int32_t drawItemCapacity;
    int32_t visibleCount;
};

extern const float FieldOfView;        // 70 degrees
extern const float AspectNumerator;    // 1.0
extern const float AspectDenominator;  // 1.0
extern const float DegToRad;           // pi / 180 as a 32-bit float, 0.017453292

// Scene, objects and camera
void InitScene(Scene* scene);
Mesh* AddMesh(Scene* scene, int32_t vertexCount, int32_t faceCount);
Mesh* AddTexturedMesh(Scene* scene, int32_t vertexCount, int32_t faceCount, uint8_t drawType,
                      const uint32_t* texture);
Mesh* AddGridMesh(Scene* scene, int32_t cells, float size, uint8_t drawType, const uint32_t* texture);
void SetPosition(Mesh* mesh, float x, float y, float z);
void SetPosition(Camera* camera, float x, float y, float z);
void SetRotation(Mesh* mesh, float ax, float ay, float az);
void SetTarget(Camera* camera, float x, float y, float z);
void SetRoll(Camera* camera, float degrees);
void MatrixIdentity(Matrix3* m);
void RotationX(Matrix3* m, float degrees);
void RotationY(Matrix3* m, float degrees);
void RotationZ(Matrix3* m, float degrees);
void MatrixMultiply(Matrix3* dst, const Matrix3* a, const Matrix3* b);
void EulerRotation(Matrix3* m, float ax, float ay, float az);
// A camera whose target is its position has no view direction: its matrix becomes
// zero, every point lies at depth 0 and the frame draws no face.
void UpdateCamera(Camera* camera);
void UpdateMesh(Mesh* mesh, const Camera* camera);
void TransformOrigin(Mesh* mesh, const Camera* camera);
void ProjectVertices(Mesh* mesh);
void ComputeFaceNormals(Mesh* mesh);
void ComputeVertexNormals(Mesh* mesh);
void RotateFaceNormals(Mesh* mesh);
void RotateVertexNormals(Mesh* mesh);
void ComputeEnvCoords(Mesh* mesh);
void ComputeFaceLight(Mesh* mesh);

// Culling, depth sort and draw dispatch
// Draws over what pixels holds (no clear), farthest faces first; builds the light
// tables at the first call. The rasterizers' scratch is each thread's own.
void RenderScene(Scene* scene, uint32_t* pixels);
void DrawVisibleFaces(Scene* scene, uint32_t* pixels);
// RenderScene in two steps, so that several threads can draw one scene, each into a
// band of rows of its own: PrepareScene updates the camera and the meshes and collects
// and sorts the visible faces; DrawSortedFaces then draws them into rows
// firstRow..endRow - 1 of pixels only, with every edge and line as the whole target has
// it. Bands that cover the target give the bytes of RenderScene. Between the two
// steps, and while any band draws, the scene must not change.
void PrepareScene(Scene* scene);
void DrawSortedFaces(const Scene* scene, uint32_t* pixels, int32_t firstRow, int32_t endRow);
void CollectVisibleFaces(Scene* scene);
void SortDrawItems(Scene* scene);
void RadixPass(int shift, int32_t count, const DrawItem* src, DrawItem* dst);
void GrowDrawItems(Scene* scene, int32_t faceCount);

// Triangle rasterizers and light tables
extern uint8_t* EnvTable;     // 256 x 256 light spot, entry y * 256 + x
extern uint8_t* ShadeTable;   // 256 levels x 256 channel values
extern bool LightTablesReady;  // set once both tables are built
extern const float ShadeExponent;  // 0.85
constexpr int EdgeTableRows = 1200;  // the rasterizers fill rows 0..EdgeTableRows - 2 at most
void BuildLightTables();
void BuildEnvTable();
void BuildShadeTable(float exponent);
// The rasterizers take corners in any order and winding and never write outside the
// DrawTarget, whatever the corners; targets taller than 1199 rows are drawn down to
// row 1198 only. Exact within corners and coordinates of +-16383.
void DrawTexturedTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                          const uint32_t* texture, uint32_t* pixels);
void DrawBlendedTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                         const uint32_t* texture, uint32_t* pixels);
void DrawLitTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2,
                     int32_t eu0, int32_t ev0, int32_t eu1, int32_t ev1, int32_t eu2, int32_t ev2,
                     const uint32_t* texture, uint32_t* pixels);

// Blended line drawer: weights from FadeTable rows 0..127; pixels outside the
// DrawTarget are skipped.
void DrawBlendedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t* pixels);
// The same line, writing only its pixels in rows firstRow..endRow - 1.
void DrawBlendedLineInRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t* pixels,
                           int32_t firstRow, int32_t endRow);
