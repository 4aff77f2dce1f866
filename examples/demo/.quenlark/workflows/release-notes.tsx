// Drafts the release notes of a version from the runs since the last one.
import { Summary } from ".quenlark/components/Summary.tsx";
import SummarizePrompt from ".quenlark/prompts/summarize.mdx";

export const inputs = [
  { "key": "version", "name": "Version", "type": "string", "default": "0.18.0" }
];

export default function ReleaseNotes(props: { version: string }) {
  return (
    <Workflow name="release-notes">
      <Task id="collect" prompt={SummarizePrompt} version={props.version} />
      <Approval id="notes-gate" title="Check the notes" />
      <Task id="publish">
        <Summary />
      </Task>
    </Workflow>
  );
}
