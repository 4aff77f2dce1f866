// Collects the week's run results into a board; its front-end shows them.
export const inputs = [
  {"key": "prompt", "name": "Focus", "type": "string", "required": true},
  {"key": "weeks", "name": "Weeks", "type": "number", "default": "1"},
  {"key": "notify", "name": "Notify", "type": "boolean", "default": "false"}
];

export default function StatusBoard() {
  return (
    <Workflow name="status-board">
      <Task id="collect" />
      <Task id="summarise" />
    </Workflow>
  );
}
