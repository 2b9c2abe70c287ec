// PLACEHOLDER until the renderer lands.
