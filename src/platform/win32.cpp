// Placeholder until the real Windows platform lands.
