#pragma once
// The known symbols of the field sync on which the adaptive equalisers
// train.

constexpr int FIELD_SYNC_TRAINING_LENGTH = 704;

// Writes the first 704 levels (+-5.0) of the field sync of field 0 or 1:
// segment sync, PN511 and the three PN63, the middle one inverted in field 1.
void init_field_sync_common(float* p, int which_field);

// The training level at `offset` (0 to 703) of the field sync of a field.
// Both sequences are built once per process, on first use, from any thread.
float get_field_sync_training_sequence(int which_field, int offset);
