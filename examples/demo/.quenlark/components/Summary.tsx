// Renders the closing summary of a run.
export function Summary() {
  return null;
}
