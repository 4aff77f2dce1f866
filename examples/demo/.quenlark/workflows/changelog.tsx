// Writes the changelog of a release; its front-end is a static page.
export default function Changelog() {
  return (
    <Workflow name="changelog">
      <Task id="gather" />
      <Task id="write" />
    </Workflow>
  );
}
