"""The unchanged programs against the stand-in peers, for a person without a Spotify account: scripts/run --demo."""
