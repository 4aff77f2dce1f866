// Plans a change, waits for a reviewer at the gate, then implements it.
import ReviewPrompt from '../prompts/review.mdx';
import { Summary } from '../components/Summary.tsx';

export default function Review(props: { topic: string }) {
  return (
    <Workflow name="review">
      <Task id="plan" prompt={ReviewPrompt} topic={props.topic} />
      <Approval id="review-gate" title="Review the plan" />
      <Task id="implement">
        <Summary />
      </Task>
    </Workflow>
  );
}
