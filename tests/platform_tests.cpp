// Placeholder: filled by the platform work.
