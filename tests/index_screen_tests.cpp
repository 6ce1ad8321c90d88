// Placeholder: filled by the index screen work.
