// Placeholder: filled by the HTML viewer work.
